// The binder: publication source to image.
