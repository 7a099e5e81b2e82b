/*
 * Implements two doubly linked lists that keep both ends and a count in step, so a push or pop
 * takes constant time. clear() pops from the front until the head is null, and the destructors
 * rely on it to free the nodes.
 */
#include "foundation/lists.h"

namespace tabulo {

void StringList::pushBack(const WideString& text) {
  Node* node = new Node{text, tail_, nullptr};
  if (tail_ != nullptr) tail_->next = node; else head_ = node;
  tail_ = node;
  ++count_;
}

WideString StringList::popFront() {
  if (head_ == nullptr) return WideString();
  Node* node = head_;
  head_ = node->next;
  // Taking the last node must reset the tail too, or the next push would write to freed memory.
  if (head_ != nullptr) head_->prev = nullptr; else tail_ = nullptr;
  --count_;
  // The text is moved out before its node is deleted.
  WideString value(static_cast<WideString&&>(node->value));
  delete node;
  return value;
}

void StringList::clear() {
  while (head_ != nullptr) popFront();
}

void PointerList::pushBack(void* value) {
  Node* node = new Node{value, tail_, nullptr};
  if (tail_ != nullptr) tail_->next = node; else head_ = node;
  tail_ = node;
  ++count_;
}

void* PointerList::popFront() {
  if (head_ == nullptr) return nullptr;
  Node* node = head_;
  head_ = node->next;
  if (head_ != nullptr) head_->prev = nullptr; else tail_ = nullptr;
  --count_;
  void* value = node->value;
  delete node;
  return value;
}

void* PointerList::popBack() {
  if (tail_ == nullptr) return nullptr;
  Node* node = tail_;
  tail_ = node->prev;
  // The last node also clears the head, which isEmpty() and clear() test.
  if (tail_ != nullptr) tail_->next = nullptr; else head_ = nullptr;
  --count_;
  void* value = node->value;
  delete node;
  return value;
}

void PointerList::clear() {
  while (head_ != nullptr) popFront();
}

}  // namespace tabulo
