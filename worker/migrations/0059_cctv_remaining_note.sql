ALTER TABLE cctv_project_item ADD remaining_note text;
--> statement-breakpoint
-- capture: cctv_project_item
