import { cleanup, fireEvent, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDismiss } from "../../src/ui/useDismiss";

afterEach(cleanup);

function Menu({ onClose }: { onClose: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  useDismiss(menu, true, onClose, toggle);
  return (
    <div>
      <button ref={toggle}>toggle</button>
      <div ref={menu}>
        <span>inside</span>
      </div>
      <p>outside</p>
    </div>
  );
}

describe("useDismiss", () => {
  it("closes on presses outside and Escape, not inside the menu or its toggle", () => {
    const onClose = vi.fn();
    const view = render(<Menu onClose={onClose} />);
    fireEvent.pointerDown(view.getByText("inside"));
    fireEvent.pointerDown(view.getByText("toggle"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(view.getByText("outside"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
    view.unmount();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("takes the Escape it closes on, and leaves one another handler took", () => {
    const onClose = vi.fn();
    render(<Menu onClose={onClose} />);
    const later = vi.fn((event: KeyboardEvent) => event.defaultPrevented);
    window.addEventListener("keydown", later);
    try {
      fireEvent.keyDown(document.body, { key: "Escape" });
      expect(later.mock.results.map((result) => result.value)).toEqual([true]);
      const taken = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
      taken.preventDefault();
      document.body.dispatchEvent(taken);
      expect(onClose).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener("keydown", later);
    }
  });
});
