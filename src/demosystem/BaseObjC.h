#pragma once

// The root of every object that crosses the plugin boundary: document objects and
// devices with their interfaces. The virtual order is binding for plugin libraries.
class BaseObjC {
public:
    BaseObjC() = default;
    BaseObjC(const BaseObjC&) = delete;
    BaseObjC& operator=(const BaseObjC&) = delete;

    // A new, default-constructed object of the same concrete class.
    virtual BaseObjC* create() = 0;
    // Destroys the object (through the virtual destructor).
    virtual void release() { delete this; }
    // A flag for the object's users; true after construction, not interpreted here.
    virtual void set_flag(bool value) { flag_ = value; }
    virtual bool get_flag() { return flag_; }
    virtual ~BaseObjC() = default;

private:
    bool flag_ = true;
};
