ALTER TABLE pc_build_part ADD serial_picks text;
--> statement-breakpoint
-- Every shop numbers its builds from PC1 unless it already has a build numbering row.
INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq)
SELECT o.id, 'pc_build', 'PC', 1
FROM organization o
WHERE NOT EXISTS (
  SELECT 1 FROM document_sequence s WHERE s.org_id = o.id AND s.doc_type = 'pc_build'
);
