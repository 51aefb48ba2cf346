// The elements of a request that the module reads, and the shape a request
// must have for every one of them to be read as written. The settings
// (Seperator, Factory, ...) and the pools (PropertyList, Condition, ...) are
// taken from the root's children by their plain names; an element in an XML
// namespace, or a second element of one name, would be read by some readers
// and not by others, or not at all: a request whose Factory is not read runs
// in the main company, and one whose second Condition is dropped hands over
// orders nobody asked for. Such a request is refused instead.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "text/XmlDom.h"

namespace gateway {

// The names of the request elements somebody reads: the request-wide
// settings of the global parameters and the pools of the pool factory.
std::span<const std::string_view> KnownRequestElements();

// Whether `name` is read as a known element though its letter case differs:
// a name the pool factory does not know becomes a text pool under that name,
// and the operator finds the agent restriction among the pools as every pool
// is found, ignoring case; so <agentoption> is read as <AgentOption>,
// <handoverkey> as <HandOverKey>. Returns
// the known element it is read as, or an empty view.
std::string_view ReadInAnyCaseAs(std::string_view name);

// Why the request under `root` cannot be read as it is written, or an empty
// text when it can: an element below the root, or an attribute below it, in
// an XML namespace (or with a namespace prefix), and a known element given
// more than once. The root's own name and attributes are not read, so their
// namespace does not matter (a default namespace declared there puts the
// elements below it in that namespace, though); neither do attributes of the
// XML namespace itself (`xml:lang`) nor what ExtendedProperties holds, which
// is kept whole as text.
std::string RequestShapeRefusal(const XmlNode& root);

}  // namespace gateway
