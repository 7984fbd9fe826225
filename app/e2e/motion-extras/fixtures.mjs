// Takes and mouth-cue files of these suites.
export const TAKE = "film.motion.json";

const key = (frame, value) => ({ frame, value, interpolation: "linear" });

/** The cube bounces over 24 frames; a 150-frame take at 30 fps. */
export const bounceTake = {
  version: 1,
  fps: { numerator: 30, denominator: 1 },
  durationFrames: 150,
  tracks: [
    { id: "track-1", target: "cube", property: "position", keys: [key(0, [0, 0, 0]), key(23, [0, 1, 0])] },
    { id: "track-2", target: "cube", property: "scale", keys: [key(0, [1, 1, 1]), key(23, [2, 2, 2])] },
  ],
};

/** "Hello": four mouth cues in the Rhubarb form, a rest among them. */
export const helloCues = {
  metadata: { soundFile: "hello.wav", duration: 0.9 },
  mouthCues: [
    { start: 0, end: 0.2, value: "A" },
    { start: 0.2, end: 0.5, value: "B" },
    { start: 0.5, end: 0.7, value: "X" },
    { start: 0.7, end: 0.9, value: "D" },
  ],
};
