-- The cover list reads the newest start first: walked in this order, its first page needs
-- no sort of every cover.
CREATE INDEX warranty_cover_start_idx ON warranty_cover (org_id, start_on, id);
