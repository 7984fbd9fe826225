// How far a load has come, from 0 to 1, never going back.
import type { UsdProgress } from "./types";

export function usdProgressFraction(progress: UsdProgress): number {
  const share = (loaded: number, total: number) => (total === 0 ? 1 : Math.min(1, loaded / total));
  switch (progress.stage) {
    case "layers":
      return 0.4 * Math.min(1, progress.loaded / (progress.total + 1));
    case "compose":
      return 0.45;
    case "geometry":
      return 0.5 + 0.3 * share(progress.loaded, progress.total);
    case "textures":
      return 0.8 + 0.2 * share(progress.loaded, progress.total);
  }
}

/** Passes on the largest fraction so far. */
export function monotonicProgress() {
  let largest = 0;
  return (progress: UsdProgress) => {
    largest = Math.max(largest, usdProgressFraction(progress));
    return largest;
  };
}
