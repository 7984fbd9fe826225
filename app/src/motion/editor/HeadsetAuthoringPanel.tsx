export { HeadsetAuthoringPanel, type HeadsetAuthoringPanelProps } from "../headset/HeadsetAuthoringPanel";
