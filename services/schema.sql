-- The leaderboard service's storage: one table of scores. Portable SQL only
-- (no SQLite-only types or functions), so another database can take it over.
CREATE TABLE IF NOT EXISTS scores (
  id INTEGER PRIMARY KEY,
  board VARCHAR(64) NOT NULL,
  player VARCHAR(64) NOT NULL,
  time_ms INTEGER NOT NULL,
  posted_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS scores_by_board ON scores (board, time_ms);
