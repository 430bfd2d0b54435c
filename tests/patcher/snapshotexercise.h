/* Any bytes as a snapshot file: read with the snapshot reader, its snapshot taken, and
   restored into a patcher of snapshot objects, then everything freed. Shared by the seeded
   suite (snapshots_test) and the fuzz target "snapshot". */
#ifndef ZOV_TESTS_PATCHER_SNAPSHOTEXERCISE_H
#define ZOV_TESTS_PATCHER_SNAPSHOTEXERCISE_H

#include <string>

namespace zovtest {

/* The patcher layers and the probe classes, once. */
void startSnapshotLayers();

/* Checks: the reader opens any file that exists; a snapshot copy, when there is one, is a
   dictionary; restoring neither adds nor removes boxes and leaves no binding behind. */
void exerciseSnapshot(const std::string &bytes);

} // namespace zovtest

#endif
