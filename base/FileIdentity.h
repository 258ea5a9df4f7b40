// File identity: whether two names stand for one file, so that no output
// overwrites a source or another output.
#pragma once

#include "System.h"

// What FileName stands for when outputs and sources are compared: equal
// for two names exactly when writing one would change the other. Existing
// files compare by device and inode, a name not there yet by the path it
// would be created at (links followed). Empty for a character device such
// as /dev/null, which takes any number of outputs.
String FileIdentity(const String& FileName);

// As FileIdentity, for an open descriptor such as standard output.
String DescriptorIdentity(int Descriptor);
