ALTER TABLE sync_state ADD paused integer DEFAULT false NOT NULL;
