-- The first schema: accounts, sessions, the operator's settings, the refusal counts and one
-- table per log kind. A log table has the time it was received, the device's code and the
-- session, then the message's own fields (snake_case of the field names), then client_time.
CREATE TABLE accounts (
  code INTEGER PRIMARY KEY,
  device_id TEXT UNIQUE,
  created_at BIGINT NOT NULL,
  last_seen BIGINT NOT NULL
);
CREATE TABLE sessions (
  session_id TEXT PRIMARY KEY,
  device_code BIGINT NOT NULL,
  device_id TEXT,
  connected_at BIGINT NOT NULL,
  init_at BIGINT NOT NULL,
  inits INTEGER NOT NULL DEFAULT 1,
  node TEXT NOT NULL,
  query TEXT NOT NULL,
  init TEXT NOT NULL
);
CREATE INDEX sessions_by_time ON sessions (connected_at);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE refusals (
  day BIGINT NOT NULL,
  reason TEXT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (day, reason)
);
CREATE TABLE level_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  level INTEGER NOT NULL, difficulty TEXT NOT NULL, duration INTEGER NOT NULL, status TEXT NOT NULL,
  "where" TEXT NOT NULL, client_time BIGINT NOT NULL
);
CREATE INDEX level_log_by_song ON level_log (level, difficulty);
CREATE TABLE ad_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  ad_session_id TEXT NOT NULL, type TEXT NOT NULL, ad_id TEXT NOT NULL, ad_source TEXT NOT NULL,
  ad_name TEXT NOT NULL, ad_where TEXT NOT NULL, level INTEGER NOT NULL, client_time BIGINT NOT NULL
);
CREATE INDEX ad_log_by_ad ON ad_log (ad_session_id);
CREATE TABLE update_ad_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  ad_session_id TEXT NOT NULL, status TEXT NOT NULL, client_time BIGINT NOT NULL
);
CREATE INDEX update_ad_log_by_ad ON update_ad_log (ad_session_id);
CREATE TABLE inapp_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  product_id TEXT NOT NULL, transaction_id TEXT NOT NULL, purchase_token TEXT NOT NULL,
  currency_code TEXT NOT NULL, price TEXT NOT NULL, "where" TEXT NOT NULL, level INTEGER NOT NULL,
  client_time BIGINT NOT NULL
);
CREATE TABLE resource_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  flow_type TEXT NOT NULL, item_type TEXT NOT NULL, item_id TEXT NOT NULL, currency TEXT NOT NULL,
  amount INTEGER NOT NULL, level INTEGER NOT NULL, value_before INTEGER NOT NULL, value_after INTEGER NOT NULL,
  detail TEXT, client_time BIGINT NOT NULL
);
CREATE TABLE load_game_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  time_load_game BIGINT NOT NULL, level INTEGER NOT NULL, client_time BIGINT NOT NULL
);
CREATE TABLE session_mode_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  mode TEXT NOT NULL, start_time BIGINT NOT NULL, end_time BIGINT NOT NULL, duration INTEGER NOT NULL,
  max_passed_level INTEGER NOT NULL, client_time BIGINT NOT NULL
);
CREATE TABLE fcm_received_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  message_id TEXT NOT NULL, button_clicked TEXT NOT NULL, game_running INTEGER NOT NULL, client_time BIGINT NOT NULL
);
CREATE TABLE force_close_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  client_time BIGINT NOT NULL
);
CREATE TABLE force_update_version_log (
  id INTEGER PRIMARY KEY,
  received_at BIGINT NOT NULL,
  device_code BIGINT NOT NULL,
  session_id TEXT NOT NULL,
  client_time BIGINT NOT NULL
);
