// Whether the pane around a view is on screen. A pane kept mounted behind another tab is only
// hidden, so what it holds learns here when it shows again.
import { createContext } from "react";

export const PaneShown = createContext(true);
