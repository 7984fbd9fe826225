import { render } from "@testing-library/react";
import { useState } from "react";
import type { ReactElement } from "react";
import { vi } from "vitest";
import type { MotionKey } from "../../src/motion/document";

/**
 * Renders a view over a key kept in state the way an inspector keeps it, applying every change
 * the view emits; answers the mock that records those changes.
 */
export function renderWithKey(
  initial: MotionKey,
  view: (value: MotionKey, onChange: (key: MotionKey) => void) => ReactElement,
) {
  const onChange = vi.fn<(key: MotionKey) => void>();
  function Host() {
    const [value, setValue] = useState(initial);
    return view(value, (next) => {
      onChange(next);
      setValue(next);
    });
  }
  render(<Host />);
  return onChange;
}
