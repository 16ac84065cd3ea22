CREATE INDEX expense_line_expense_idx ON expense_line (expense_id, category_id);
