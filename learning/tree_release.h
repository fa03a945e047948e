// Destroying a binary tree of unique_ptr children (low, high) without recursion and without
// memory: a tree grown by splits on one side is as deep as it has splits, a destructor that
// ran inside its parent's would take a stack frame per level, and a tree may have to go just
// when the memory has run out.
#pragma once

#include <memory>
#include <utility>

namespace learning {

// Destroys the tree at root one node at a time, each node going without children of its
// own: a node with a low child is rotated under it (the child's high side becomes the
// node's low side), so that the tree turns into a chain down the high sides as it goes.
template <class Node>
void releaseTree(std::unique_ptr<Node> root) noexcept
{
    while (root) {
        if (root->low) {
            std::unique_ptr<Node> low = std::move(root->low);
            root->low = std::move(low->high);
            low->high = std::move(root);
            root = std::move(low);
        } else {
            std::unique_ptr<Node> high = std::move(root->high);
            root.reset();
            root = std::move(high);
        }
    }
}

// Destroys node's subtrees as releaseTree does; node is left a leaf.
template <class Node>
void releaseSubtrees(Node& node) noexcept
{
    releaseTree(std::move(node.low));
    releaseTree(std::move(node.high));
}

}  // namespace learning
