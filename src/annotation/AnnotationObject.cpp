#include "annotation/AnnotationObject.h"

Point& AnnotationObject::apex(int k) {
    switch (k) {
    case 1: return pt_Apex1;
    case 2: return pt_Apex2;
    case 3: return pt_Apex3;
    default: return pt_Apex4;
    }
}

const Point& AnnotationObject::apex(int k) const { return const_cast<AnnotationObject*>(this)->apex(k); }

Point& AnnotationObject::apexPrevDisp(int k) {
    switch (k) {
    case 1: return pt_Apex1_PrevDisp;
    case 2: return pt_Apex2_PrevDisp;
    case 3: return pt_Apex3_PrevDisp;
    default: return pt_Apex4_PrevDisp;
    }
}

bool& AnnotationObject::isPosInApex(int k) {
    switch (k) {
    case 1: return isPosIn_Apex1;
    case 2: return isPosIn_Apex2;
    case 3: return isPosIn_Apex3;
    default: return isPosIn_Apex4;
    }
}

Point& WBAnnotationObject::outer(int k) {
    switch (k) {
    case 1: return pt_Outer1;
    case 2: return pt_Outer2;
    case 3: return pt_Outer3;
    default: return pt_Outer4;
    }
}
