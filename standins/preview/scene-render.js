/* global document */
// The preview's picture of its scene: the objects drawn with three.js from a camera onto a 2D canvas
// that the caller owns, which then draws its own marks (outlines, handles) over it. The live view,
// captures, fixture pictures and film frames all come from here, so each shows the same scene. One
// WebGL renderer serves the whole page: a page may hold only a few WebGL contexts, and pictures are
// drawn one at a time on its one thread.
import * as THREE from "three";
import { finiteVector, VIEW_CAMERA } from "./motion-view.js";

const BACKGROUND = "#101820";
const FLOOR = "#1e2a36";
/** What an object without a colour of its own is drawn in. */
const PLAIN = "#88aaaa";
/** An object's drawn size in metres at scale 1, as the view's picking assumes. */
const SIZE = 0.3;

let renderer = null;
const geometries = {
  box: new THREE.BoxGeometry(SIZE, SIZE, SIZE),
  sphere: new THREE.SphereGeometry(SIZE / 2, 32, 16),
};
const floorGeometry = new THREE.PlaneGeometry(40, 40).rotateX(-Math.PI / 2);
// Lines a metre apart on the floor, so that distance and height read at a glance: a texture,
// since software GL drops lines that pass behind the camera.
const floorTexture = (() => {
  const side = 64;
  const pixels = new Uint8Array(side * side * 4).fill(255);
  for (let y = 0; y < side; y++)
    for (let x = 0; x < side; x++)
      if (x > 1 && y > 1) pixels.fill(190, (y * side + x) * 4, (y * side + x) * 4 + 3);
  const texture = new THREE.DataTexture(pixels, side, side);
  texture.wrapS = texture.wrapT = THREE.RepeatWrapping;
  texture.repeat.set(40, 40);
  texture.magFilter = THREE.LinearFilter;
  texture.minFilter = THREE.LinearMipmapLinearFilter;
  texture.generateMipmaps = true;
  texture.needsUpdate = true;
  return texture;
})();
let panorama = null;
const keptBufferPixels = 4096 * 2048;

// The camera the preview looks through when no film camera is given; the motion editor's view
// moves it.
let current = { ...VIEW_CAMERA };
export const viewCamera = () => current;
export function setViewCamera(camera) {
  current = { ...camera };
}

function rendererFor(width, height) {
  if (renderer === null) {
    // The drawing buffer is kept so that it can be copied out after the render in every browser.
    renderer = new THREE.WebGLRenderer({
      canvas: document.createElement("canvas"),
      antialias: true,
      preserveDrawingBuffer: true,
    });
    renderer.setPixelRatio(1);
    renderer.domElement.addEventListener("webglcontextlost", () => {
      renderer = null;
      panorama = null;
    });
  }
  // Sizing the drawing buffer costs more than a frame in software GL, and the live view and a film
  // alternate between their sizes: the buffer only grows, and each picture is drawn in its lower
  // left corner. Past a few megapixels it takes each picture's size instead.
  const size = renderer.getSize(new THREE.Vector2());
  const fits = size.x >= width && size.y >= height;
  if (!fits || size.x * size.y > keptBufferPixels) {
    const grown = [Math.max(size.x, width), Math.max(size.y, height)];
    const [w, h] = grown[0] * grown[1] <= keptBufferPixels ? grown : [width, height];
    if (w !== size.x || h !== size.y) renderer.setSize(w, h, false);
  }
  return renderer;
}

const finite = (value, fallback) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

function perspective(camera, aspect, shift = 0) {
  const fov = finite(camera.fov, VIEW_CAMERA.fov);
  const near = finite(camera.near, VIEW_CAMERA.near);
  const far = finite(camera.far, VIEW_CAMERA.far);
  const lens = new THREE.PerspectiveCamera(
    fov > 0 && fov < 180 ? fov : VIEW_CAMERA.fov,
    aspect,
    near > 0 ? near : VIEW_CAMERA.near,
    far > near && near > 0 ? far : VIEW_CAMERA.far,
  );
  lens.position.fromArray(finiteVector(camera.position, 3) ?? VIEW_CAMERA.position);
  lens.quaternion.fromArray(finiteVector(camera.quaternion, 4) ?? VIEW_CAMERA.quaternion).normalize();
  // An eye of a stereo pair sits beside the camera, along its own right.
  if (shift !== 0) lens.translateX(shift);
  lens.updateMatrixWorld();
  return lens;
}

// Materials are kept: a material disposed of takes its compiled shaders with it when it was their
// last user, and compiling them again costs far more than a frame. The least recently used go first.
const materials = new Map();
const keptMaterials = 64;
const floorMaterial = new THREE.MeshLambertMaterial({ color: FLOOR, map: floorTexture });

function materialFor(color, opacity) {
  const key = `${color} ${opacity}`;
  let material = materials.get(key);
  if (material) {
    materials.delete(key);
  } else {
    material = new THREE.MeshLambertMaterial({ color: colorOf(color), transparent: opacity < 1, opacity });
    if (materials.size >= keptMaterials) {
      const [oldest, old] = materials.entries().next().value;
      materials.delete(oldest);
      old.dispose();
    }
  }
  materials.set(key, material);
  return material;
}

/** The scene as three.js draws it: lights, a floor, and each visible box or sphere. */
function buildScene(objects) {
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(BACKGROUND);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x3a4550, 2.4));
  const sun = new THREE.DirectionalLight(0xffffff, 1.6);
  sun.position.set(1, 3, 4);
  scene.add(sun);
  scene.add(new THREE.Mesh(floorGeometry, floorMaterial));
  for (const object of objects) {
    const geometry = geometries[object.shape];
    if (!geometry || object.visible === false) continue;
    const opacity = Math.min(1, Math.max(0, finite(object.opacity, 1)));
    const mesh = new THREE.Mesh(geometry, materialFor(object.color, opacity));
    mesh.position.fromArray(finiteVector(object.position, 3) ?? [0, 0, 0]);
    mesh.quaternion.fromArray(finiteVector(object.quaternion, 4) ?? [0, 0, 0, 1]).normalize();
    mesh.scale.fromArray(finiteVector(object.scale, 3) ?? [1, 1, 1]);
    scene.add(mesh);
  }
  return scene;
}

function colorOf(text) {
  const color = new THREE.Color(PLAIN);
  // A colour three.js cannot read leaves the plain one, as an unknown CSS colour would.
  if (typeof text === "string") color.setStyle(text);
  return color;
}

// A full sphere of view: the six sides of a cube around the camera, then each pixel of the
// equirectangular picture looks up its direction. The middle of the picture is straight ahead.
function panoramaFor(size) {
  if (panorama?.size !== size) {
    panorama?.target.dispose();
    const target = new THREE.WebGLCubeRenderTarget(size);
    const material = new THREE.ShaderMaterial({
      uniforms: { sides: { value: target.texture }, turn: { value: new THREE.Matrix3() } },
      vertexShader:
        "varying vec2 place; void main() { place = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }",
      fragmentShader: `uniform samplerCube sides; uniform mat3 turn; varying vec2 place;
        void main() {
          float across = (place.x - 0.5) * 6.283185307179586;
          float up = (place.y - 0.5) * 3.141592653589793;
          vec3 ahead = vec3(cos(up) * sin(across), sin(up), -cos(up) * cos(across));
          gl_FragColor = textureCube(sides, turn * ahead);
          #include <colorspace_fragment>
        }`,
      depthTest: false,
      depthWrite: false,
    });
    const flat = new THREE.Scene();
    flat.add(new THREE.Mesh(new THREE.PlaneGeometry(2, 2), material));
    panorama = { size, target, material, flat, lens: new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1) };
  }
  return panorama;
}

function drawPanorama(gl, scene, camera, width, height) {
  const sphere = panoramaFor(Math.max(16, Math.round(width / 4)));
  const eye = perspective(camera, 1);
  const cube = new THREE.CubeCamera(eye.near, eye.far, sphere.target);
  cube.position.copy(eye.position);
  cube.update(gl, scene);
  sphere.material.uniforms.turn.value.setFromMatrix4(
    new THREE.Matrix4().makeRotationFromQuaternion(eye.quaternion),
  );
  gl.setViewport(0, 0, width, height);
  gl.render(sphere.flat, sphere.lens);
}

/**
 * Draws the objects (each with `shape`, `position`, `quaternion`, `scale`, `color`, `opacity`,
 * `visible`) seen from the camera over the whole of the context's canvas: one view, two views side
 * by side (left eye on the left) for "left-right", or a full sphere for "equirectangular-360".
 * Answers false, having painted a note instead, where the browser cannot draw with WebGL.
 */
export function drawScene(
  context,
  objects,
  camera,
  { projection = "flat", stereo = "mono", baselineMm = 64 } = {},
) {
  const { width, height } = context.canvas;
  let gl;
  try {
    gl = rendererFor(width, height);
  } catch {
    context.fillStyle = BACKGROUND;
    context.fillRect(0, 0, width, height);
    context.fillStyle = "#cbd5e1";
    context.font = "14px system-ui, sans-serif";
    context.fillText("The scene cannot be drawn here: this browser offers no WebGL.", 12, 24);
    return false;
  }
  const scene = buildScene(objects);
  gl.setScissorTest(false);
  if (projection === "equirectangular-360") {
    drawPanorama(gl, scene, camera, width, height);
  } else if (stereo === "left-right") {
    const half = Math.floor(width / 2);
    const apart = finite(baselineMm, 64) / 1000;
    gl.setScissorTest(true);
    for (const [x, shift] of [
      [0, -apart / 2],
      [half, apart / 2],
    ]) {
      gl.setViewport(x, 0, half, height);
      gl.setScissor(x, 0, half, height);
      gl.render(scene, perspective(camera, half / height, shift));
    }
    gl.setScissorTest(false);
  } else {
    gl.setViewport(0, 0, width, height);
    gl.render(scene, perspective(camera, width / height));
  }
  const buffer = gl.domElement;
  context.drawImage(buffer, 0, buffer.height - height, width, height, 0, 0, width, height);
  return true;
}
