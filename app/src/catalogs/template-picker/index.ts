export { TemplatePicker } from "./TemplatePicker";
export { TemplatePicture } from "./TemplatePicture";
