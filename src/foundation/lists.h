// StringList and PointerList: doubly linked first-in first-out lists.
//
// StringList owns copies of its texts. PointerList holds pointers it does not
// own. Neither locks: a list belongs to one thread at a time, or to the
// owner of a mutex kept beside it (see MessageList).
#ifndef TABULO_FOUNDATION_LISTS_H_
#define TABULO_FOUNDATION_LISTS_H_

#include <cstdint>

#include "foundation/wide_string.h"

namespace tabulo {

class StringList {
 public:
  StringList() = default;
  ~StringList() { clear(); }
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  void pushBack(const WideString& text);
  // Removes the head and returns its text; empty text on an empty list.
  WideString popFront();
  void clear();
  int32_t count() const { return count_; }
  bool isEmpty() const { return head_ == nullptr; }

 private:
  struct Node {
    WideString value;
    Node* prev;
    Node* next;
  };
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
};

class PointerList {
 public:
  PointerList() = default;
  ~PointerList() { clear(); }
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  void pushBack(void* value);
  // Remove an end and return its value; null on an empty list.
  void* popFront();
  void* popBack();
  // Frees every node (not what the nodes point to).
  void clear();
  int32_t count() const { return count_; }
  bool isEmpty() const { return head_ == nullptr; }

 private:
  struct Node {
    void* value;
    Node* prev;
    Node* next;
  };
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace tabulo

#endif  // TABULO_FOUNDATION_LISTS_H_
