ALTER TABLE pc_build_part ADD discount_kind text;
--> statement-breakpoint
ALTER TABLE pc_build_part ADD discount_value integer DEFAULT 0 NOT NULL;
--> statement-breakpoint
ALTER TABLE pc_build_part ADD taxes text;
