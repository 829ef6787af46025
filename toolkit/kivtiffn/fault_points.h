// The operations of the tag library as the test build counts and fails
// them. In the shipped build Injected is nothing; the fault-injecting build
// (KIVT_FAULTS) links kivtiffn_faults.cpp, which counts every call and
// fails the ones that a test arms.
#ifndef TOOLKIT_KIVTIFFN_FAULT_POINTS_H
#define TOOLKIT_KIVTIFFN_FAULT_POINTS_H

#include <cstdint>

// The counted operations, a row each: X(op, exported name).
#define KIVT_OPERATIONS(X)                                                                    \
    X(TagNew, "KivtTagNew") X(TagGetNumber, "KivtTagGetNumber") X(TagGetType, "KivtTagGetType") \
    X(TagSetCount, "KivtTagSetCount") X(TagSetItem, "KivtTagSetItem")                           \
    X(TagPutText, "KivtTagPutText") X(TagPutTextW, "KivtTagPutTextW")                           \
    X(TagSetInfo, "KivtTagSetInfo") X(TagGetInfo, "KivtTagGetInfo")                             \
    X(TagGetCount, "KivtTagGetCount") X(TagGetData, "KivtTagGetData")                           \
    X(TagGetValue, "KivtTagGetValue") X(TagPutData, "KivtTagPutData")                           \
    X(TagPutValue, "KivtTagPutValue") X(TagSetNew, "KivtTagSetNew")                             \
    X(TagSetFree, "KivtTagSetFree") X(TagSetFind, "KivtTagSetFind") X(TagSetAdd, "KivtTagSetAdd") \
    X(TagUnicodeGetCount, "KivtTagUnicodeGetCount")

#define KIVT_OPERATION_ENUMERATOR(op, name) op,
enum class Op { KIVT_OPERATIONS(KIVT_OPERATION_ENUMERATOR) Count };
#undef KIVT_OPERATION_ENUMERATOR

#ifdef KIVT_FAULTS
// Counts the call; the code it must fail with, or 0. Called under the lock.
int32_t Injected(Op op);
#else
constexpr int32_t Injected(Op) {
    return 0;
}
#endif

#endif
