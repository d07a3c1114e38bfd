// The walks over the groups of a layer's flat list of object nodes, where a
// group is its start node, its members and its end node, and the lock and
// layer filter of the page walks. Library-internal (see
// kmf/internal/README.md).
#pragma once

#include "kmf/document/abs_object.h"

namespace kmf::doc {

// The node object of a node (null nodes allowed, as in every walk here).
CAbsObject* NodeObject(CStdNode* node);
BOOL IsInTopLevelGroup(CStdNode* node);
CStdNode* GetTopGroupNode(CStdNode* node);
CStdNode* GetParentGroupNode(CStdNode* node);
CStdNode* GetGroupEndNode(CStdNode* node);
CStdNode* GetFirstGroupMember(CStdNode* start);
CStdNode* GetNextGroupMember(CStdNode* node);
// Links the direct members of the group that start opens (and its nested
// starts) to value; deeper nodes and the closing end keep theirs.
void SetGroupMemberParents(CStdNode* start, CStdNode* value);
// The same walk clearing the links: the members of a dissolved top-level
// group. A nested group's start loses its link, its members keep theirs.
void ClearGroupMemberParents(CStdNode* start);
// The lock and layer filter (bits 0x40, 0x10, 0x20) of the page walks.
BOOL ObjectPassesFilter(DWORD filter, CStdNode* layer, CStdNode* object);

} // namespace kmf::doc
