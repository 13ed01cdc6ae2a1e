// The text store's tree of pieces, apart from the store's own work: the nodes, and the treap
// that splits and merges them. Only textstore.cpp includes it.
#pragma once

#include "core/textstore.h"

#include <limits>
#include <vector>

struct TTextStore::TNode
{
    int Left = -1;
    int Right = -1;
    quint32 Priority = 0;
    TTextPiece Piece;
    qint64 TotalLength = 0; // of the subtree
    qint64 TotalBreaks = 0;
};

// A treap: a binary search tree by position whose nodes are also a heap by a random priority,
// which keeps it balanced in expectation whatever the order of the edits. Split and Merge are
// all that edits need. Nodes live in one vector and refer to each other by index.
class TTextStore::TTree
{
public:
    std::vector<TNode> Nodes;
    std::vector<int> Free;
    int Root = -1;

    qint64 Length(int t) const { return t < 0 ? 0 : Nodes[size_t(t)].TotalLength; }
    qint64 Breaks(int t) const { return t < 0 ? 0 : Nodes[size_t(t)].TotalBreaks; }

    // A node for piece, with a random priority no higher than ceiling.
    int New(const TTextPiece &piece, quint32 ceiling = std::numeric_limits<quint32>::max())
    {
        int index;
        if (!Free.empty()) {
            index = Free.back();
            Free.pop_back();
        } else {
            index = int(Nodes.size());
            Nodes.emplace_back();
        }
        TNode &node = Nodes[size_t(index)];
        node = TNode();
        node.Priority = quint32(NextPriority() % (quint64(ceiling) + 1));
        node.Piece = piece;
        node.TotalLength = piece.Length;
        node.TotalBreaks = piece.Breaks;
        return index;
    }

    void Update(int t)
    {
        TNode &node = Nodes[size_t(t)];
        node.TotalLength = Length(node.Left) + node.Piece.Length + Length(node.Right);
        node.TotalBreaks = Breaks(node.Left) + node.Piece.Breaks + Breaks(node.Right);
    }

    int Merge(int a, int b)
    {
        if (a < 0)
            return b;
        if (b < 0)
            return a;
        if (Nodes[size_t(a)].Priority > Nodes[size_t(b)].Priority) {
            const int right = Merge(Nodes[size_t(a)].Right, b);
            Nodes[size_t(a)].Right = right;
            Update(a);
            return a;
        }
        const int left = Merge(a, Nodes[size_t(b)].Left);
        Nodes[size_t(b)].Left = left;
        Update(b);
        return b;
    }

    // Splits t into the first position bytes and the rest, cutting a piece where needed.
    void Split(int t, qint64 position, int &left, int &right,
               const std::vector<TTextBuffer> &buffers)
    {
        if (t < 0) {
            left = right = -1;
            return;
        }
        const qint64 leftLength = Length(Nodes[size_t(t)].Left);
        const qint64 pieceLength = Nodes[size_t(t)].Piece.Length;
        if (position <= leftLength) {
            int innerRight;
            Split(Nodes[size_t(t)].Left, position, left, innerRight, buffers);
            Nodes[size_t(t)].Left = innerRight;
            Update(t);
            right = t;
        } else if (position >= leftLength + pieceLength) {
            int innerLeft;
            Split(Nodes[size_t(t)].Right, position - leftLength - pieceLength, innerLeft, right,
                  buffers);
            Nodes[size_t(t)].Right = innerLeft;
            Update(t);
            left = t;
        } else {
            const qint64 cut = position - leftLength;
            TTextPiece head = Nodes[size_t(t)].Piece;
            TTextPiece tail = head;
            head.Length = cut;
            head.Breaks = buffers[head.Buffer].CountBreaks(head.Start, head.Start + cut);
            tail.Start += cut;
            tail.Stream += cut;
            tail.Length -= cut;
            tail.Breaks -= head.Breaks;
            // The tail takes a priority no higher than its piece's node, so that the right part,
            // which an ancestor of that node may take in, stays a heap.
            const int tailNode = New(tail, Nodes[size_t(t)].Priority);
            TNode &node = Nodes[size_t(t)];
            node.Piece = head;
            const int oldRight = node.Right;
            node.Right = -1;
            Update(t);
            left = t;
            right = Merge(tailNode, oldRight);
        }
    }

    // Extends the piece that ends at position by the bytes of more, which follow it both in its
    // buffer and in the stream. Returns false when there is no such piece.
    bool Extend(int t, qint64 position, const TTextPiece &more)
    {
        if (t < 0)
            return false;
        TNode &node = Nodes[size_t(t)];
        const qint64 leftLength = Length(node.Left);
        bool extended = false;
        if (position <= leftLength) {
            extended = Extend(node.Left, position, more);
        } else if (position == leftLength + node.Piece.Length) {
            TTextPiece &piece = node.Piece;
            extended = piece.Buffer == more.Buffer && piece.Start + piece.Length == more.Start &&
                       piece.Stream + piece.Length == more.Stream;
            if (extended) {
                piece.Length += more.Length;
                piece.Breaks += more.Breaks;
            }
        } else if (position > leftLength + node.Piece.Length) {
            extended = Extend(node.Right, position - leftLength - node.Piece.Length, more);
        }
        if (extended) {
            Nodes[size_t(t)].TotalLength += more.Length;
            Nodes[size_t(t)].TotalBreaks += more.Breaks;
        }
        return extended;
    }

    // The pieces of subtree t in order, each passed to take; with release, the nodes are freed.
    template <typename Take> void InOrder(int t, bool release, Take take)
    {
        std::vector<int> stack;
        while (t >= 0 || !stack.empty()) {
            while (t >= 0) {
                stack.push_back(t);
                t = Nodes[size_t(t)].Left;
            }
            t = stack.back();
            stack.pop_back();
            take(Nodes[size_t(t)].Piece);
            const int next = Nodes[size_t(t)].Right;
            if (release)
                Free.push_back(t);
            t = next;
        }
    }

    // A tree of the pieces, in order.
    int Build(const std::vector<TTextPiece> &pieces)
    {
        int tree = -1;
        for (const TTextPiece &piece : pieces)
            tree = Merge(tree, New(piece));
        return tree;
    }

private:
    quint32 NextPriority()
    {
        // xorshift32: any fixed sequence of spread-out numbers keeps the tree balanced.
        FSeed ^= FSeed << 13;
        FSeed ^= FSeed >> 17;
        FSeed ^= FSeed << 5;
        return FSeed;
    }

    quint32 FSeed = 2463534242u;
};
