#pragma once
// A function of one machine word together with that word, kept as an object
// so that registries can hold it: the language registry calls its listeners
// through it.
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>

class DCallBack : public DObject {
public:
    using Function = void (*)(intptr_t word);

    DCallBack(Function fn, intptr_t data) : function(fn), word(data) {}

    // Calls the function with the word; a null function does nothing.
    void call() const
    {
        if (function) {
            function(word);
        }
    }
    // Equal when both the function and the word are.
    bool equals(DObject* other) override;
    // The function's address XOR the word.
    int32_t hashCode() override;

    const Function function;
    const intptr_t word;
};
