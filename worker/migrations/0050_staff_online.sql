ALTER TABLE staff ADD member_id text;
--> statement-breakpoint
ALTER TABLE staff ADD invite_id text;
