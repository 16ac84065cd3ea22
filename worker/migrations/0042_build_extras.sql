ALTER TABLE pc_build ADD extras text;
