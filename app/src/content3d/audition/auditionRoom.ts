// The audition's room environment. Its levels are the same for every model, so they are made once
// in a worker and kept for the page's later auditions; the component asks for them as it starts
// loading the model's files, so the prefiltering runs while the model downloads and decodes.
import type { Texture } from "three";
import { prefilterRoomLevelsInWorker, roomTexture, type RoomLevel } from "../usd/roomEnvironment";

type Levels = RoomLevel[][] | undefined;

interface Kept {
  levels: Promise<Levels>;
  stop: AbortController;
  wanted: number;
  made: boolean;
}

let kept: Kept | undefined;

/**
 * The room's levels, started unless they are made or on their way. `signal` ends this caller's
 * interest: when every caller has left before the levels are made, the worker is stopped, so a
 * closed preview leaves no worker behind. A worker that failed is asked again next time.
 */
export function prepareAuditionRoom(
  signal: AbortSignal,
  make: (signal: AbortSignal) => Promise<Levels> = prefilterRoomLevelsInWorker,
): Promise<Levels> {
  if (signal.aborted) return Promise.resolve(undefined);
  if (!kept) {
    const stop = new AbortController();
    const entry: Kept = { levels: make(stop.signal).catch(() => undefined), stop, wanted: 0, made: false };
    kept = entry;
    void entry.levels.then((faces) => {
      entry.made = faces !== undefined;
      if (!entry.made && kept === entry) kept = undefined;
    });
  }
  const entry = kept;
  entry.wanted += 1;
  const leave = () => {
    entry.wanted -= 1;
    if (entry.wanted > 0 || entry.made) return;
    if (kept === entry) kept = undefined;
    entry.stop.abort();
  };
  signal.addEventListener("abort", leave, { once: true });
  void entry.levels.then(() => signal.removeEventListener("abort", leave));
  return entry.levels;
}

/** A texture of its own for one audition from the kept levels; undefined when no worker could make
 * them (the audition then prefilters the room itself). */
export async function auditionRoomTexture(signal: AbortSignal): Promise<Texture | undefined> {
  const faces = await prepareAuditionRoom(signal);
  return faces && roomTexture(faces);
}
