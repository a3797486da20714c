-- Velmora: an index that makes the PP document list fast over long date ranges.
-- Run once by the plant's administrator on the database `tarkon`; safe to run again
-- (the index is created only where it is missing), on MariaDB and MySQL alike:
--     mariadb tarkon < sql/indexes.sql
--
-- The PP list groups the documents of a date range by grower and lot. Without this index
-- the server reads the whole table row by row and groups in a temporary table. With it
-- the server reads only the range, and only the index: every column the list shows is in
-- it, so no row of the table itself is read. It costs disk space of about the table's
-- own size and makes each insert into pp write one more index entry (see docs/administrator.md).
SET @velmora_index_missing = (SELECT COUNT(*) = 0 FROM information_schema.statistics
                              WHERE table_schema = DATABASE() AND table_name = 'pp'
                                AND index_name = 'pp_den_seznam');
SET @velmora_ddl = IF(@velmora_index_missing,
    'CREATE INDEX pp_den_seznam ON pp (den, PODNIK, PARTIE, HMOTNOSTPP, ICO, NAZEVPODNI, SIDLO, KODPAR, DRUH, ODRUDA, STUPEN, NAZ_DRU, NAZ_ODRU, NAZEVOSIVA, sloupartie)',
    'DO 0');
PREPARE velmora_statement FROM @velmora_ddl;
EXECUTE velmora_statement;
DEALLOCATE PREPARE velmora_statement;
