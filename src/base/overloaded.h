#pragma once
// One visitor for std::visit made of several lambdas, one per alternative.

namespace oxle {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace oxle
