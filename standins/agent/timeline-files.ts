// The editable timelines written from a saved take: an OpenUSD text layer with animated transforms
// and a camera per shot, and an OpenTimelineIO file with the camera cuts and the audio clips.

interface Key {
  frame: number;
  value: unknown;
}
interface Track {
  target: string;
  property: string;
  keys: Key[];
}
interface Shot {
  id: string;
  name: string;
  startFrame: number;
  endFrame: number;
  position: number[];
  quaternion: number[];
  fov: number;
  near: number;
  far: number;
}
interface Clip {
  name: string;
  source: string;
  startFrame: number;
  durationFrames: number;
  offsetSeconds: number;
  gain: number;
  muted: boolean;
}
export interface Take {
  fps: { numerator: number; denominator: number };
  durationFrames: number;
  tracks: Track[];
  shots?: Shot[];
  audio?: Clip[];
}

const transformOps: Record<string, { op: string; type: string }> = {
  position: { op: "xformOp:translate", type: "double3" },
  quaternion: { op: "xformOp:orient", type: "quatf" },
  scale: { op: "xformOp:scale", type: "float3" },
};

/** A prim name: letters, digits and underscores, not starting with a digit. */
export function primName(value: string): string {
  const name = value.replace(/[^A-Za-z0-9_]/g, "_");
  return /^[0-9]/.test(name) || name === "" ? `_${name}` : name;
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? String(value) : "0");
const vector = (value: unknown) => `(${(Array.isArray(value) ? value : []).map(num).join(", ")})`;
/** USD writes quaternions real part first. */
const quaternion = (q: unknown) => {
  const [x, y, z, w] = Array.isArray(q) ? q : [0, 0, 0, 1];
  return vector([w, x, y, z]);
};
const valueText = (property: string, value: unknown) =>
  property === "quaternion" ? quaternion(value) : vector(value);

function layerHeader(take: Take, extra = ""): string {
  const rate = take.fps.numerator / take.fps.denominator;
  return `#usda 1.0
(
    defaultPrim = "Take"
    startTimeCode = 0
    endTimeCode = ${Math.max(0, take.durationFrames - 1)}
    timeCodesPerSecond = ${rate}
    framesPerSecond = ${rate}
    upAxis = "Y"${extra}
)
`;
}

function motionPrims(take: Take, specifier: string): string {
  const byTarget = new Map<string, Track[]>();
  for (const track of take.tracks) {
    if (!(track.property in transformOps)) continue;
    byTarget.set(track.target, [...(byTarget.get(track.target) ?? []), track]);
  }
  return [...byTarget]
    .map(([target, tracks]) => {
      const ops = tracks.map(({ property, keys }) => {
        const { op, type } = transformOps[property];
        const samples = keys
          .map(({ frame, value }) => `            ${frame}: ${valueText(property, value)},`)
          .join("\n");
        return `        ${type} ${op}.timeSamples = {\n${samples}\n        }`;
      });
      const order = tracks.map(({ property }) => `"${transformOps[property].op}"`).join(", ");
      return `    ${specifier} Xform "${primName(target)}"\n    {\n${ops.join("\n")}\n        uniform token[] xformOpOrder = [${order}]\n    }\n`;
    })
    .join("\n");
}

function cameraPrims(take: Take, aspectRatio: number): string {
  const aperture = 20.955;
  return (take.shots ?? [])
    .map((shot) => {
      const focal = aperture / 2 / Math.tan((shot.fov * Math.PI) / 360);
      return `    def Camera "${primName(`Shot_${shot.name}`)}"
    {
        float focalLength = ${focal.toFixed(4)}
        float verticalAperture = ${aperture}
        float horizontalAperture = ${(aperture * aspectRatio).toFixed(4)}
        float2 clippingRange = (${num(shot.near)}, ${num(shot.far)})
        double3 xformOp:translate = ${vector(shot.position)}
        quatf xformOp:orient = ${quaternion(shot.quaternion)}
        uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:orient"]
        custom int quillmoor:startFrame = ${shot.startFrame}
        custom int quillmoor:endFrame = ${shot.endFrame}
    }
`;
    })
    .join("\n");
}

const root = (body: string, specifier = "def") => `${specifier} Xform "Take"\n{\n${body}}\n`;

export function usdSingle(take: Take, aspectRatio: number): string {
  return `${layerHeader(take)}\n${root(`${motionPrims(take, "def")}\n${cameraPrims(take, aspectRatio)}`)}`;
}

/** The entry layer with the motion and camera layers beside it. */
export function usdLayers(take: Take, aspectRatio: number, motionFile: string, cameraFile: string) {
  const subLayers = `\n    subLayers = [\n        @./${motionFile}@,\n        @./${cameraFile}@\n    ]`;
  return {
    entry: `${layerHeader(take, subLayers)}\n${root("")}`,
    motion: `${layerHeader(take)}\n${root(motionPrims(take, "def"), "over")}`,
    cameras: `${layerHeader(take)}\n${root(cameraPrims(take, aspectRatio), "over")}`,
  };
}

const rational = (value: number, rate: number) => ({ OTIO_SCHEMA: "RationalTime.1", rate, value });
const range = (start: number, duration: number, rate: number) => ({
  OTIO_SCHEMA: "TimeRange.1",
  start_time: rational(start, rate),
  duration: rational(duration, rate),
});
const gap = (frames: number, rate: number) => ({
  OTIO_SCHEMA: "Gap.1",
  name: "",
  source_range: range(0, frames, rate),
});

function sequence<T>(
  items: T[],
  startOf: (item: T) => number,
  lengthOf: (item: T) => number,
  clipOf: (item: T) => unknown,
  rate: number,
) {
  const children: unknown[] = [];
  let at = 0;
  for (const item of [...items].sort((a, b) => startOf(a) - startOf(b))) {
    const start = startOf(item);
    if (start > at) children.push(gap(start - at, rate));
    if (start < at) continue;
    children.push(clipOf(item));
    at = start + lengthOf(item);
  }
  return children;
}

export function otioTimeline(take: Take, name: string): string {
  const rate = take.fps.numerator / take.fps.denominator;
  const shots = sequence(
    take.shots ?? [],
    (shot) => shot.startFrame,
    (shot) => shot.endFrame - shot.startFrame,
    (shot) => ({
      OTIO_SCHEMA: "Clip.2",
      name: shot.name,
      source_range: range(shot.startFrame, shot.endFrame - shot.startFrame, rate),
      media_references: { DEFAULT_MEDIA: { OTIO_SCHEMA: "MissingReference.1" } },
      active_media_reference_key: "DEFAULT_MEDIA",
      metadata: { quillmoor: { shot: shot.id, fov: shot.fov } },
    }),
    rate,
  );
  const audioTracks = (take.audio ?? []).map((clip) => ({
    OTIO_SCHEMA: "Track.1",
    name: clip.name,
    kind: "Audio",
    children: [
      ...(clip.startFrame > 0 ? [gap(clip.startFrame, rate)] : []),
      {
        OTIO_SCHEMA: "Clip.2",
        name: clip.name,
        source_range: range(clip.offsetSeconds * rate, clip.durationFrames, rate),
        media_references: {
          DEFAULT_MEDIA: { OTIO_SCHEMA: "ExternalReference.1", target_url: clip.source },
        },
        active_media_reference_key: "DEFAULT_MEDIA",
        enabled: !clip.muted,
        metadata: { quillmoor: { gain: clip.gain } },
      },
    ],
  }));
  const timeline = {
    OTIO_SCHEMA: "Timeline.1",
    name,
    global_start_time: rational(0, rate),
    tracks: {
      OTIO_SCHEMA: "Stack.1",
      name: "tracks",
      children: [{ OTIO_SCHEMA: "Track.1", name: "Cameras", kind: "Video", children: shots }, ...audioTracks],
    },
  };
  return `${JSON.stringify(timeline, null, 2)}\n`;
}
