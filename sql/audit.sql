-- Velmora's change log: who changed what on a lot of the cleaning register, and when.
-- Run by the plant's administrator on the database `tarkon` (safe to run again: it creates
-- what is missing and widens what an earlier version made narrower, nothing else):
--     mariadb tarkon < sql/audit.sql
-- The program's login needs SELECT and INSERT on the table, e.g.
--     GRANT SELECT, INSERT ON tarkon.pp_vu_zmeny TO 'velmora'@'%';
-- Without the table or those rights the program works as before and logs nothing itself;
-- where the triggers below are there, the server logs its changes as made outside it. The
-- triggers need the table: with them in place and the table gone, every change of pp_vu
-- is refused, so they are dropped first when the log is taken away.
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

-- A change of the register made outside the program (by hand in SQL, by another tool, by a
-- workstation of a version that keeps no log) is logged by the server, so that every
-- workstation follows it as it follows the program's own: the login and host it came from
-- in `uzivatel` and `pocitac`, "mimo program" in `verze`, no workstation number. The
-- program's sessions set @velmora_loguje while they log their changes themselves.
-- Written as single statements (no BEGIN ... END), so that any client runs the file as it
-- stands; the texts with Czech letters are written as UTF-8 bytes ("převzato", "smazáno",
-- "pořadí", "čistého", "ukončeno"), whatever character set the client sends the file in.
-- A lot moved to another season is logged in both seasons: each register follows it.
-- A column added to pp_vu later is added to the update's list here too.
-- The triggers need this table: to take the log away, drop them first, then the table.
-- Run this part once every workstation has a version that sets @velmora_loguje: an older
-- one that logs would have its changes logged twice.
DROP TRIGGER IF EXISTS pp_vu_mimo_vlozeni;
CREATE TRIGGER pp_vu_mimo_vlozeni AFTER INSERT ON pp_vu FOR EACH ROW
  INSERT INTO pp_vu_zmeny (lot_id, partiecela, roks, sloupec, titulek, stara, nova, cislopc,
                          uzivatel, pocitac, verze, cas, cas_utc)
  SELECT NEW.id, NEW.PARTIECELA, NEW.ROKS, _utf8mb4 X'70c59965767a61746f', _utf8mb4 X'70c59965767a61746f', NULL,
         NEW.PARTIECELA, '', LEFT(SUBSTRING_INDEX(USER(), '@', 1), 60),
         LEFT(SUBSTRING_INDEX(USER(), '@', -1), 60), 'mimo program', NOW(), UTC_TIMESTAMP()
  FROM DUAL WHERE @velmora_loguje IS NULL;
DROP TRIGGER IF EXISTS pp_vu_mimo_smazani;
CREATE TRIGGER pp_vu_mimo_smazani AFTER DELETE ON pp_vu FOR EACH ROW
  INSERT INTO pp_vu_zmeny (lot_id, partiecela, roks, sloupec, titulek, stara, nova, cislopc,
                          uzivatel, pocitac, verze, cas, cas_utc)
  SELECT OLD.id, OLD.PARTIECELA, OLD.ROKS, _utf8mb4 X'736d617ac3a16e6f', _utf8mb4 X'736d617ac3a16e6f',
         CONCAT_WS('; ', OLD.PARTIECELA, CONCAT(_utf8mb4 X'706fc5996164c3ad20', OLD.PORADI),
                   CONCAT('do velmrora ', OLD.MNOZVU, ' kg'),
                   CONCAT(_utf8mb4 X'c48d697374c3a9686f20', OLD.MNOZCI, ' kg'),
                   CONCAT(_utf8mb4 X'756b6f6ec48d656e6f20', IFNULL(OLD.UKONCENO, ''))),
         NULL, '', LEFT(SUBSTRING_INDEX(USER(), '@', 1), 60),
         LEFT(SUBSTRING_INDEX(USER(), '@', -1), 60), 'mimo program', NOW(), UTC_TIMESTAMP()
  FROM DUAL WHERE @velmora_loguje IS NULL;
DROP TRIGGER IF EXISTS pp_vu_mimo_zmena;
CREATE TRIGGER pp_vu_mimo_zmena AFTER UPDATE ON pp_vu FOR EACH ROW
  INSERT INTO pp_vu_zmeny (lot_id, partiecela, roks, sloupec, titulek, stara, nova, cislopc,
                          uzivatel, pocitac, verze, cas, cas_utc)
  SELECT NEW.id, NEW.PARTIECELA, zmeny.roks, zmeny.sloupec, zmeny.sloupec, zmeny.stara,
         zmeny.nova, '', LEFT(SUBSTRING_INDEX(USER(), '@', 1), 60),
         LEFT(SUBSTRING_INDEX(USER(), '@', -1), 60), 'mimo program', NOW(), UTC_TIMESTAMP()
  FROM (SELECT 'ROKS' AS sloupec, OLD.ROKS AS roks, CAST(OLD.ROKS AS CHAR) AS stara,
               CAST(NEW.ROKS AS CHAR) AS nova, NOT (OLD.ROKS <=> NEW.ROKS) AS zmena
        UNION ALL SELECT 'ROKS', NEW.ROKS, CAST(OLD.ROKS AS CHAR), CAST(NEW.ROKS AS CHAR),
               NOT (OLD.ROKS <=> NEW.ROKS)
        UNION ALL SELECT 'PORADI', NEW.ROKS, CAST(OLD.PORADI AS CHAR), CAST(NEW.PORADI AS CHAR),
               NOT (OLD.PORADI <=> NEW.PORADI)
        UNION ALL SELECT 'PODNIK', NEW.ROKS, CAST(OLD.PODNIK AS CHAR), CAST(NEW.PODNIK AS CHAR),
               NOT (OLD.PODNIK <=> NEW.PODNIK)
        UNION ALL SELECT 'PARTIE', NEW.ROKS, CAST(OLD.PARTIE AS CHAR), CAST(NEW.PARTIE AS CHAR),
               NOT (OLD.PARTIE <=> NEW.PARTIE)
        UNION ALL SELECT 'DRUH', NEW.ROKS, CAST(OLD.DRUH AS CHAR), CAST(NEW.DRUH AS CHAR),
               NOT (OLD.DRUH <=> NEW.DRUH)
        UNION ALL SELECT 'ODRUDA', NEW.ROKS, CAST(OLD.ODRUDA AS CHAR), CAST(NEW.ODRUDA AS CHAR),
               NOT (OLD.ODRUDA <=> NEW.ODRUDA)
        UNION ALL SELECT 'NAZ_DRU', NEW.ROKS, CAST(OLD.NAZ_DRU AS CHAR), CAST(NEW.NAZ_DRU AS CHAR),
               NOT (OLD.NAZ_DRU <=> NEW.NAZ_DRU)
        UNION ALL SELECT 'NAZ_ODRU', NEW.ROKS, CAST(OLD.NAZ_ODRU AS CHAR), CAST(NEW.NAZ_ODRU AS CHAR),
               NOT (OLD.NAZ_ODRU <=> NEW.NAZ_ODRU)
        UNION ALL SELECT 'STUPEN', NEW.ROKS, CAST(OLD.STUPEN AS CHAR), CAST(NEW.STUPEN AS CHAR),
               NOT (OLD.STUPEN <=> NEW.STUPEN)
        UNION ALL SELECT 'NAZEVOSIVA', NEW.ROKS, CAST(OLD.NAZEVOSIVA AS CHAR), CAST(NEW.NAZEVOSIVA AS CHAR),
               NOT (OLD.NAZEVOSIVA <=> NEW.NAZEVOSIVA)
        UNION ALL SELECT 'ICO', NEW.ROKS, CAST(OLD.ICO AS CHAR), CAST(NEW.ICO AS CHAR),
               NOT (OLD.ICO <=> NEW.ICO)
        UNION ALL SELECT 'NAZEVPODNI', NEW.ROKS, CAST(OLD.NAZEVPODNI AS CHAR), CAST(NEW.NAZEVPODNI AS CHAR),
               NOT (OLD.NAZEVPODNI <=> NEW.NAZEVPODNI)
        UNION ALL SELECT 'KODPAR', NEW.ROKS, CAST(OLD.KODPAR AS CHAR), CAST(NEW.KODPAR AS CHAR),
               NOT (OLD.KODPAR <=> NEW.KODPAR)
        UNION ALL SELECT 'CISLO_PRIH', NEW.ROKS, CAST(OLD.CISLO_PRIH AS CHAR), CAST(NEW.CISLO_PRIH AS CHAR),
               NOT (OLD.CISLO_PRIH <=> NEW.CISLO_PRIH)
        UNION ALL SELECT 'PARTIECELA', NEW.ROKS, CAST(OLD.PARTIECELA AS CHAR), CAST(NEW.PARTIECELA AS CHAR),
               NOT (OLD.PARTIECELA <=> NEW.PARTIECELA)
        UNION ALL SELECT 'SUMAPP', NEW.ROKS, CAST(OLD.SUMAPP AS CHAR), CAST(NEW.SUMAPP AS CHAR),
               NOT (OLD.SUMAPP <=> NEW.SUMAPP)
        UNION ALL SELECT 'UZN_PLOCH', NEW.ROKS, CAST(OLD.UZN_PLOCH AS CHAR), CAST(NEW.UZN_PLOCH AS CHAR),
               NOT (OLD.UZN_PLOCH <=> NEW.UZN_PLOCH)
        UNION ALL SELECT 'ODHAD_VYN', NEW.ROKS, CAST(OLD.ODHAD_VYN AS CHAR), CAST(NEW.ODHAD_VYN AS CHAR),
               NOT (OLD.ODHAD_VYN <=> NEW.ODHAD_VYN)
        UNION ALL SELECT 'DAT_VU', NEW.ROKS, CAST(OLD.DAT_VU AS CHAR), CAST(NEW.DAT_VU AS CHAR),
               NOT (OLD.DAT_VU <=> NEW.DAT_VU)
        UNION ALL SELECT 'MNOZVU', NEW.ROKS, CAST(OLD.MNOZVU AS CHAR), CAST(NEW.MNOZVU AS CHAR),
               NOT (OLD.MNOZVU <=> NEW.MNOZVU)
        UNION ALL SELECT 'LINKA1', NEW.ROKS, CAST(OLD.LINKA1 AS CHAR), CAST(NEW.LINKA1 AS CHAR),
               NOT (OLD.LINKA1 <=> NEW.LINKA1)
        UNION ALL SELECT 'LINKA2', NEW.ROKS, CAST(OLD.LINKA2 AS CHAR), CAST(NEW.LINKA2 AS CHAR),
               NOT (OLD.LINKA2 <=> NEW.LINKA2)
        UNION ALL SELECT 'LINKA3', NEW.ROKS, CAST(OLD.LINKA3 AS CHAR), CAST(NEW.LINKA3 AS CHAR),
               NOT (OLD.LINKA3 <=> NEW.LINKA3)
        UNION ALL SELECT 'ODHADPR', NEW.ROKS, CAST(OLD.ODHADPR AS CHAR), CAST(NEW.ODHADPR AS CHAR),
               NOT (OLD.ODHADPR <=> NEW.ODHADPR)
        UNION ALL SELECT 'ODHADVU', NEW.ROKS, CAST(OLD.ODHADVU AS CHAR), CAST(NEW.ODHADVU AS CHAR),
               NOT (OLD.ODHADVU <=> NEW.ODHADVU)
        UNION ALL SELECT 'MNOZCI', NEW.ROKS, CAST(OLD.MNOZCI AS CHAR), CAST(NEW.MNOZCI AS CHAR),
               NOT (OLD.MNOZCI <=> NEW.MNOZCI)
        UNION ALL SELECT 'UKONCENO', NEW.ROKS, CAST(OLD.UKONCENO AS CHAR), CAST(NEW.UKONCENO AS CHAR),
               NOT (OLD.UKONCENO <=> NEW.UKONCENO)
        UNION ALL SELECT 'PR', NEW.ROKS, CAST(OLD.PR AS CHAR), CAST(NEW.PR AS CHAR),
               NOT (OLD.PR <=> NEW.PR)
        UNION ALL SELECT 'VYNOS', NEW.ROKS, CAST(OLD.VYNOS AS CHAR), CAST(NEW.VYNOS AS CHAR),
               NOT (OLD.VYNOS <=> NEW.VYNOS)
        UNION ALL SELECT 'POZNAMKA', NEW.ROKS, CAST(OLD.POZNAMKA AS CHAR), CAST(NEW.POZNAMKA AS CHAR),
               NOT (OLD.POZNAMKA <=> NEW.POZNAMKA)) AS zmeny
  WHERE @velmora_loguje IS NULL AND zmeny.zmena;
