// Listing and extracting real archives through the capsules and our own archiver libraries.
