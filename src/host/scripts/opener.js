// opener
