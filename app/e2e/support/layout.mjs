// Layout checks that run inside the page, for the browser and the window tests alike.

/**
 * The texts of `row`'s shown children whose middles lie off the first child's by more than 8 px:
 * none when the row has not wrapped. Runs in the page (pass it to `evaluate`, or as its source).
 */
export function childrenOffTheFirstRow(row) {
  const middle = (element) => {
    const box = element.getBoundingClientRect();
    return box.top + box.height / 2;
  };
  const shown = [...row.children].filter((child) => child.getBoundingClientRect().width > 0);
  return shown
    .filter((child) => Math.abs(middle(child) - middle(shown[0])) > 8)
    .map((child) => child.textContent);
}
