/**
 * OpenSceneGraph scene nodes for Java: {@link zel.libvelk.features.Point3D}, {@link
 * zel.libvelk.features.PointSet3D}, {@link zel.libvelk.features.PointCloud3D} and {@link
 * zel.libvelk.features.Text}, each held through the
 * native handle that native scene code takes as an {@code osg::Node*}. The module loads
 * libvelkfeatures itself; on JDK 22 and later the application grants it native access with
 * {@code --enable-native-access=zel.libvelk.features}.
 */
module zel.libvelk.features {
    exports zel.libvelk.features;
}
