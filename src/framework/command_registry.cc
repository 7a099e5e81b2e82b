/*
 * Fills the module's registries from static registrar objects and answers look-ups by command
 * name. A descriptor registrar opens the registries, builds its descriptor, lets the declare
 * function add parameters and errors, and only then enters itself under its key. A binding
 * registrar stores a small record by value. Look-ups report an unknown command when the registries
 * do not exist.
 */
#include "framework/command_registry.h"

#include "foundation/text_rules.h"
#include "registry/registries.h"

namespace tabulo {

WideString withLowerFirstUnit(const WideString& name) {
  WideString result(name);
  // setCharAt grows a text when the index is at its end, so without this check an empty name would
  // become one unit long.
  if (!result.isEmpty()) result.setCharAt(0, foldLower(result.charAt(0)));
  return result;
}

DescriptorRegistrar::DescriptorRegistrar(const char16_t* name, DeclareFunction declare,
                                         const char16_t* description) {
  // Must come first, since the registries are used below and by declareError; the destructor makes
  // the matching call.
  enterRegistries();
  descriptor_ = std::make_unique<CommandDescriptor>();
  descriptor_->name = withLowerFirstUnit(WideString(name));
  descriptor_->description = WideString(description);
  if (declare != nullptr) declare(*this);
  // The key is not trimmed, but findDescriptor trims the name it looks up, so a command name must
  // be given without outer blanks.
  WideString key(name);
  key.toUpper();
  // The registry holds a plain pointer to this object, so a descriptor found through it is usable
  // only while the registrar lives.
  registries()->descriptors->set(key, this);
}

DescriptorRegistrar::~DescriptorRegistrar() {
  descriptor_.reset();
  leaveRegistries();
}

int32_t DescriptorRegistrar::declareParameter(const char16_t* name, const char16_t* description,
                                              int32_t filespec, int32_t direction,
                                              int32_t optional, const char16_t* defaultValue,
                                              const char16_t* values) {
  auto parameter = std::make_unique<ParameterDescriptor>();
  parameter->owner = descriptor_.get();
  parameter->name = withLowerFirstUnit(WideString(name));
  parameter->description = WideString(description);
  parameter->filespec = filespec;
  parameter->direction = direction;
  parameter->optional = optional;
  parameter->defaultValue = WideString(defaultValue);
  parameter->values = WideString(values);
  descriptor_->parameters.push_back(std::move(parameter));
  return static_cast<int32_t>(descriptor_->parameters.size());
}

int32_t DescriptorRegistrar::declareError(int32_t code, const char16_t* message) {
  auto error = std::make_unique<CommandError>();
  error->owner = descriptor_.get();
  error->code = code;
  error->message = WideString(message);
  // The key is the code's unsigned form: -2 is stored under 4294967294, and a reader must convert
  // in the same way.
  registries()->errors->set(static_cast<uint32_t>(code), error->message);
  descriptor_->errors.push_back(std::move(error));
  return static_cast<int32_t>(descriptor_->errors.size());
}

BindingRegistrar::BindingRegistrar(const char16_t* name, CommandInvoker invoker,
                                   int32_t async) {
  enterRegistries();
  const WideString given(name);
  CommandBinding binding;
  binding.name = withLowerFirstUnit(given);
  binding.invoker = invoker;
  binding.async = async;
  registries()->bindings->set(canonicalKey(given), binding);
}

BindingRegistrar::~BindingRegistrar() { leaveRegistries(); }

std::optional<CommandBinding> findBinding(const WideString& commandName) {
  Registries* set = registries();
  if (set == nullptr) return std::nullopt;
  CommandBinding binding;
  if (!set->bindings->find(canonicalKey(commandName), &binding)) return std::nullopt;
  return binding;
}

const CommandDescriptor* findDescriptor(const WideString& commandName) {
  Registries* set = registries();
  if (set == nullptr) return nullptr;
  const DescriptorRegistrar* registrar = nullptr;
  if (!set->descriptors->find(canonicalKey(commandName), &registrar) || registrar == nullptr) {
    return nullptr;
  }
  return &registrar->descriptor();
}

int32_t isFilespec(const CommandDescriptor& descriptor, const WideString& parameterName) {
  for (const auto& parameter : descriptor.parameters) {
    // Stored names begin in lower case while dispatch passes upper-cased keys, so "fieldName" has
    // to equal "FIELDNAME".
    if (parameter->name.compareNoCase(parameterName) == 0) return parameter->filespec;
  }
  return 0;
}

}  // namespace tabulo
