// Choosing a model and writing its prices.
export { ModelPicker, type ModelPickerProps } from "./ModelPicker";
export { contextSize, isNewModel, makerOf, priceNumber } from "./numberForms";
export { modelPriceText, priceUnit, type PriceText, type PriceUnit } from "./prices";
export { panelPlace, pickerRows } from "./pickerList";
