-- Velmora's change log: who changed what on a lot of the cleaning register, and when.
-- Run by the plant's administrator on the database `tarkon` (safe to run again: it creates
-- what is missing and widens what an earlier version made narrower, nothing else):
--     mariadb tarkon < sql/audit.sql
-- The program's login needs SELECT and INSERT on the table, e.g.
--     GRANT SELECT, INSERT ON tarkon.pp_vu_zmeny TO 'velmora'@'%';
-- Without the table or those rights the program works as before and logs nothing.
--
-- Each column holds what it copies: the lot code and season as pp_vu has them, a column
-- name of any length the server allows, a version of four 16-bit numbers. The program cuts
-- what has no width of its own (a caption, the user's and the computer's names) to fit.
CREATE TABLE IF NOT EXISTS pp_vu_zmeny (
  id          BIGINT NOT NULL AUTO_INCREMENT,
  lot_id      INT NOT NULL,                 -- pp_vu.id of the lot
  partiecela  VARCHAR(30) NOT NULL DEFAULT '',  -- pp_vu.PARTIECELA
  roks        VARCHAR(11) NOT NULL DEFAULT '',  -- pp_vu.ROKS, an INT
  sloupec     VARCHAR(64) NOT NULL,         -- the field, or "převzato" / "smazáno"
  titulek     VARCHAR(100) NOT NULL DEFAULT '', -- the column's title as the grid showed it
  stara       TEXT NULL,                    -- the value before, as the server writes it
                                            -- (2025-09-15, 1234.5; NULL for NULL); rows
                                            -- of earlier versions as their workstation
                                            -- showed it (15.09.2025, 1234,5)
  nova        TEXT NULL,                    -- the value after
  cislopc     VARCHAR(10) NOT NULL DEFAULT '',  -- CisloPC of the shared settings
  uzivatel    VARCHAR(60) NOT NULL DEFAULT '',
  pocitac     VARCHAR(60) NOT NULL DEFAULT '',
  verze       VARCHAR(23) NOT NULL DEFAULT '',  -- "65535.65535.65535.65535" at most
  cas         DATETIME NOT NULL,            -- the server's time of the change, in its zone
  cas_utc     DATETIME NULL,                -- the same in UTC: what the program reads, the
                                            -- same on every workstation and in every season
  PRIMARY KEY (id),
  KEY pp_vu_zmeny_lot (lot_id, cas),
  KEY pp_vu_zmeny_cas (cas),
  KEY pp_vu_zmeny_utc (cas_utc),
  KEY pp_vu_zmeny_code (partiecela)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250;

-- A table made by an earlier version of this script: each column narrower than above is
-- widened in one ALTER; a column as wide or wider is left as it is, and a table that
-- needs nothing is not touched (on MariaDB and MySQL alike).
SET @velmora_widen = (
  SELECT CONCAT('ALTER TABLE pp_vu_zmeny ',
                GROUP_CONCAT('MODIFY ', wanted.name, ' ', wanted.definition SEPARATOR ', '))
  FROM information_schema.columns AS present
  JOIN (SELECT 'partiecela' AS name, 30 AS width, 'VARCHAR(30) NOT NULL DEFAULT ''''' AS definition
        UNION ALL SELECT 'roks', 11, 'VARCHAR(11) NOT NULL DEFAULT '''''
        UNION ALL SELECT 'sloupec', 64, 'VARCHAR(64) NOT NULL'
        UNION ALL SELECT 'titulek', 100, 'VARCHAR(100) NOT NULL DEFAULT '''''
        UNION ALL SELECT 'cislopc', 10, 'VARCHAR(10) NOT NULL DEFAULT '''''
        UNION ALL SELECT 'uzivatel', 60, 'VARCHAR(60) NOT NULL DEFAULT '''''
        UNION ALL SELECT 'pocitac', 60, 'VARCHAR(60) NOT NULL DEFAULT '''''
        UNION ALL SELECT 'verze', 23, 'VARCHAR(23) NOT NULL DEFAULT ''''') AS wanted
    ON present.column_name = wanted.name
  WHERE present.table_schema = DATABASE() AND present.table_name = 'pp_vu_zmeny'
    AND present.character_maximum_length < wanted.width);
SET @velmora_widen = IFNULL(@velmora_widen, 'DO 0');
-- On a live table: while a workstation's change holds the table, give up after ten
-- seconds (run the script again later) rather than queue every workstation's saves behind
-- the ALTER.
SET SESSION lock_wait_timeout = 10;
PREPARE velmora_statement FROM @velmora_widen;
EXECUTE velmora_statement;
DEALLOCATE PREPARE velmora_statement;

-- A table without UTC times gets them: the column, its index and the index of the codes
-- are added once, and each row without its UTC time gets it from its server time, read in
-- this session's zone (the server's own unless the administrator sets another first).
SET @velmora_utc = (
  SELECT IF(COUNT(*) = 0,
            'ALTER TABLE pp_vu_zmeny ADD COLUMN cas_utc DATETIME NULL AFTER cas, '
            'ADD KEY pp_vu_zmeny_utc (cas_utc), ADD KEY pp_vu_zmeny_code (partiecela)',
            'DO 0')
  FROM information_schema.columns
  WHERE table_schema = DATABASE() AND table_name = 'pp_vu_zmeny' AND column_name = 'cas_utc');
PREPARE velmora_statement FROM @velmora_utc;
EXECUTE velmora_statement;
DEALLOCATE PREPARE velmora_statement;
UPDATE pp_vu_zmeny SET cas_utc = CONVERT_TZ(cas, @@session.time_zone, '+00:00')
  WHERE cas_utc IS NULL;

-- Workstations of an older version write their rows without the UTC time: the server adds
-- it, so that the day view, which reads the UTC time, shows their changes too.
DROP TRIGGER IF EXISTS pp_vu_zmeny_cas_utc;
CREATE TRIGGER pp_vu_zmeny_cas_utc BEFORE INSERT ON pp_vu_zmeny FOR EACH ROW
  SET NEW.cas_utc = COALESCE(NEW.cas_utc, UTC_TIMESTAMP());
