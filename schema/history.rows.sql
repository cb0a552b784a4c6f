-- The calendar's one resource; every reminder event belongs to it.
INSERT INTO Resources (ResourceID, Description) VALUES (1, 'Admin');
