// The standard descriptors, claimed before any file is opened.
#pragma once

// Makes sure descriptors 0, 1 and 2 are in use before any file is opened. A
// closed one is taken by a read-only /dev/null, on which every write fails
// with EBADF just as it would on the closed descriptor.
void claim_standard_descriptors();
