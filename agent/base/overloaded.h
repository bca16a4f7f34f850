// One visitor for std::visit made of several lambdas, one for each alternative.
#pragma once

namespace corvane {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace corvane
