-- Velmora's change log: who changed what on a lot of the cleaning register, and when.
-- Run once by the plant's administrator on the database `tarkon` (safe to run again:
-- it creates only what is missing):
--     mariadb tarkon < sql/audit.sql
-- Without this table the program works as before and logs nothing.
CREATE TABLE IF NOT EXISTS pp_vu_zmeny (
  id          BIGINT NOT NULL AUTO_INCREMENT,
  lot_id      INT NOT NULL,                 -- pp_vu.id of the lot
  partiecela  VARCHAR(20) NOT NULL DEFAULT '',
  roks        VARCHAR(4) NOT NULL DEFAULT '',
  sloupec     VARCHAR(30) NOT NULL,         -- the field, or "převzato" / "smazáno"
  titulek     VARCHAR(60) NOT NULL DEFAULT '', -- the column's title as the grid showed it
  stara       TEXT NULL,                    -- the value before, as the program shows it
  nova        TEXT NULL,                    -- the value after
  cislopc     VARCHAR(10) NOT NULL DEFAULT '',
  uzivatel    VARCHAR(60) NOT NULL DEFAULT '',
  pocitac     VARCHAR(60) NOT NULL DEFAULT '',
  verze       VARCHAR(20) NOT NULL DEFAULT '',
  cas         DATETIME NOT NULL,            -- the server's time of the change
  PRIMARY KEY (id),
  KEY pp_vu_zmeny_lot (lot_id, cas),
  KEY pp_vu_zmeny_cas (cas)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250;
