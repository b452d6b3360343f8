// Removed once the front end has sources of its own.
