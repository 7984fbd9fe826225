// A header menu's panel and its state exist only while it is open, even when it opens again
// before the closing animation has finished.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, expect, it } from "vitest";
import { HeaderMenu } from "../../src/workspace/HeaderMenu";

afterEach(cleanup);

function Counter({ onClose }: { onClose: () => void }) {
  const [count, setCount] = useState(0);
  return (
    <>
      <button type="button" onClick={() => setCount(count + 1)}>{`Pressed ${count}`}</button>
      <button type="button" onClick={onClose}>
        Done
      </button>
    </>
  );
}

it("opens with a fresh panel when opened again while the last one is still leaving", () => {
  render(
    <HeaderMenu icon={null} label="Menu" title="A menu" panelClassName="">
      {(close) => <Counter onClose={close} />}
    </HeaderMenu>,
  );
  const toggle = screen.getByTitle("A menu");
  fireEvent.click(toggle);
  fireEvent.click(screen.getByText("Pressed 0"));
  fireEvent.click(screen.getByText("Done"));
  fireEvent.click(toggle);
  expect(screen.getAllByText(/^Pressed/).map((button) => button.textContent)).toEqual(["Pressed 0"]);
});
