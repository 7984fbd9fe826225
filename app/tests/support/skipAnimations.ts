// Animations finish at once in the calling test file, so views can be read right after a change.
import { MotionGlobalConfig } from "motion";
import { afterAll, beforeAll } from "vitest";

export function skipAnimationsInFile(): void {
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
  });
  afterAll(() => {
    MotionGlobalConfig.skipAnimations = false;
  });
}
