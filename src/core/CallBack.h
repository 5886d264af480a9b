// A listener of the event bus. Its identity is what it was made from (object and method, a free
// function, or an owner's token), so a freshly made one finds and removes the registered one.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

template <typename... Args>
class CallBack {
public:
    using Function = void (*)(Args...);

    // Equal to every CallBack of the same function. (Spelled out, not `Function`, so that the
    // argument types can be deduced from it.)
    CallBack(void (*function)(Args...)) : m_Binding(std::make_shared<FunctionBinding>(Require(function))) {}

    // Equal to every CallBack of the same object and method. The object is taken as the class
    // that declares the method, so a derived `this` and a base method still match each other.
    template <typename T>
    CallBack(std::type_identity_t<T>* target, void (T::*method)(Args...))
        : m_Binding(std::make_shared<MethodBinding<T, decltype(method)>>(Require(target), Require(method))) {}
    template <typename T>
    CallBack(const std::type_identity_t<T>* target, void (T::*method)(Args...) const)
        : m_Binding(
              std::make_shared<MethodBinding<const T, decltype(method)>>(Require(target), Require(method))) {}

    // A lambda or other callable, identified by `token` alone (usually its owner's address): two
    // made with the same token are equal whatever they call. It may be called from several
    // threads at once, so it is called as const.
    template <typename F>
    static CallBack WithToken(const void* token, F&& function) {
        static_assert(std::is_invocable_v<const std::decay_t<F>&, Args...>, "needs a const call with Args");
        return CallBack(
            std::make_shared<TokenBinding<std::decay_t<F>>>(Require(token), std::forward<F>(function)));
    }

    void operator()(Args... args) const { m_Binding->Invoke(std::forward<Args>(args)...); }

    friend bool operator==(const CallBack& a, const CallBack& b) { return a.m_Binding->Same(*b.m_Binding); }

private:
    struct Binding {
        virtual ~Binding() = default;
        virtual void Invoke(Args... args) const = 0;
        virtual bool Same(const Binding& other) const = 0;
    };

    struct FunctionBinding final : Binding {
        explicit FunctionBinding(Function f) : function(f) {}
        void Invoke(Args... args) const override { function(std::forward<Args>(args)...); }
        bool Same(const Binding& other) const override {
            auto* o = dynamic_cast<const FunctionBinding*>(&other);
            return o && o->function == function;
        }
        Function function;
    };

    template <typename T, typename Method>
    struct MethodBinding final : Binding {
        MethodBinding(T* t, Method m) : target(t), method(m) {}
        void Invoke(Args... args) const override { (target->*method)(std::forward<Args>(args)...); }
        bool Same(const Binding& other) const override {
            auto* o = dynamic_cast<const MethodBinding*>(&other);
            return o && o->target == target && o->method == method;
        }
        T* target;
        Method method;
    };

    struct TokenBase : Binding {
        explicit TokenBase(const void* t) : token(t) {}
        bool Same(const Binding& other) const override {
            auto* o = dynamic_cast<const TokenBase*>(&other);
            return o && o->token == token;
        }
        const void* token;
    };

    template <typename F>
    struct TokenBinding final : TokenBase {
        template <typename G>
        TokenBinding(const void* t, G&& f) : TokenBase(t), function(std::forward<G>(f)) {}
        void Invoke(Args... args) const override { std::invoke(function, std::forward<Args>(args)...); }
        F function;
    };

    explicit CallBack(std::shared_ptr<const Binding> binding) : m_Binding(std::move(binding)) {}

    // A listener that would crash when called is a programming error: refuse it where it is made.
    template <typename P>
    static P Require(P p) {
        if (p == nullptr) throw std::invalid_argument("CallBack made from a null pointer");
        return p;
    }

    std::shared_ptr<const Binding> m_Binding;  // immutable, so copies share it across threads
};
