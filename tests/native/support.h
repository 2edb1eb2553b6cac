#ifndef VELK_TESTS_NATIVE_SUPPORT
#define VELK_TESTS_NATIVE_SUPPORT 1

// Helpers shared by the native tests: reading a feature's members, watching an object's deletion,
// and printing OSG vectors.

#include <cstring>
#include <ostream>

#include <osg/Geometry>
#include <osg/Observer>
#include <osg/Referenced>
#include <osg/Vec3>
#include <osg/Vec4>

namespace osg {
inline std::ostream& operator<<(std::ostream& out, const Vec3& v)
{
    return out << '(' << v.x() << ", " << v.y() << ", " << v.z() << ')';
}
inline std::ostream& operator<<(std::ostream& out, const Vec4& v)
{
    return out << '(' << v.r() << ", " << v.g() << ", " << v.b() << ", " << v.a() << ')';
}
} // namespace osg

namespace velktest {

/** A point or point set whose members the test may read; it adds no behaviour. */
template <class T> class Exposed : public T {
public:
    osg::Geometry* geometry() const { return this->_geometry.get(); }
    osg::Vec3Array* vertices() const { return this->_vertices.get(); }
    auto* colors() const { return this->_colors.get(); }

protected:
    ~Exposed() override {}
};

/** Records whether a referenced object has been deleted. Stops watching when it goes itself. */
class DeletionWatch : public osg::Observer {
public:
    explicit DeletionWatch(const osg::Referenced* object) : _object(object)
    {
        _object->addObserver(this);
    }
    ~DeletionWatch() override
    {
        if (!_deleted) _object->removeObserver(this);
    }
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;

    void objectDeleted(void*) override { _deleted = true; }
    bool deleted() const { return _deleted; }

private:
    const osg::Referenced* _object;
    bool _deleted = false;
};

/** Bitwise equality, so that NaNs and signed zeros stored unchanged compare equal. */
inline bool sameBits(const osg::Vec3& a, const osg::Vec3& b)
{
    return std::memcmp(a.ptr(), b.ptr(), sizeof(float) * 3) == 0;
}

inline osg::Vec3Array* vertexArrayOf(osg::Geometry* g)
{
    return dynamic_cast<osg::Vec3Array*>(g->getVertexArray());
}
inline osg::Vec4Array* colorArrayOf(osg::Geometry* g)
{
    return dynamic_cast<osg::Vec4Array*>(g->getColorArray());
}
inline osg::Vec3Array* normalArrayOf(osg::Geometry* g)
{
    return dynamic_cast<osg::Vec3Array*>(g->getNormalArray());
}

} // namespace velktest

#endif
