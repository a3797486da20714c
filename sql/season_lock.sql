-- The season's row that every change of a season's cleaning sequence (a move, a take-over)
-- writes in its own transaction: two workstations changing one season take turns on it on a
-- single server, and on a cluster (Galera) the second of two changes made on different
-- nodes at once is refused at its commit and runs again, instead of both going in.
-- Safe to run again. The program's login needs SELECT, INSERT, UPDATE on the table:
--   GRANT SELECT, INSERT, UPDATE ON tarkon.poradi_sezony TO 'velmora'@'%';
CREATE TABLE IF NOT EXISTS poradi_sezony (
    ROKS int NOT NULL PRIMARY KEY,
    ZMENY bigint NOT NULL DEFAULT 0
) ENGINE=InnoDB;
